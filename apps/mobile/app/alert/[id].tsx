import { Placeholder } from '../../src/shell/Placeholder';

export default function AlertScreen() {
  return <Placeholder route="alert/[id]" />;
}
