// The screens not written yet, each drawn as its route's title.
import { Placeholder } from './Placeholder';

export const ItemPlaceholder = () => <Placeholder route="item/[id]" />;
