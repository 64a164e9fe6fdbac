import { Placeholder } from '../src/shell/Placeholder';

export default function IndexScreen() {
  return <Placeholder route="index" />;
}
