import { Placeholder } from '../../src/shell/Placeholder';

export default function ItemScreen() {
  return <Placeholder route="item/[id]" />;
}
