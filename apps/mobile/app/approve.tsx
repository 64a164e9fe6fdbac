import { Placeholder } from '../src/shell/Placeholder';

export default function ApproveScreen() {
  return <Placeholder route="approve" />;
}
