// The screens not written yet, each drawn as its route's title.
import { Placeholder } from './Placeholder';

export const IndexPlaceholder = () => <Placeholder route="index" />;
export const ArchivePlaceholder = () => <Placeholder route="archive" />;
export const AlertPlaceholder = () => <Placeholder route="alert/[id]" />;
export const ItemPlaceholder = () => <Placeholder route="item/[id]" />;
