import { Placeholder } from '../../src/shell/Placeholder';

export default function ComputerScreen() {
  return <Placeholder route="computer/[id]" />;
}
