import { Placeholder } from '../src/shell/Placeholder';

export default function NewSessionScreen() {
  return <Placeholder route="new-session" />;
}
