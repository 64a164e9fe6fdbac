import { Placeholder } from '../src/shell/Placeholder';

export default function ArchiveScreen() {
  return <Placeholder route="archive" />;
}
