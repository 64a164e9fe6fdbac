import { Placeholder } from '../src/shell/Placeholder';

export default function SetupScreen() {
  return <Placeholder route="setup" />;
}
