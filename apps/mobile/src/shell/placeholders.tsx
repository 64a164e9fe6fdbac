// The screens not written yet, each drawn as its route's title.
import { Placeholder } from './Placeholder';

export const ApprovePlaceholder = () => <Placeholder route="approve" />;
export const ArchivePlaceholder = () => <Placeholder route="archive" />;
export const NewSessionPlaceholder = () => <Placeholder route="new-session" />;
export const SettingsPlaceholder = () => <Placeholder route="settings" />;
export const SetupPlaceholder = () => <Placeholder route="setup" />;
export const AlertPlaceholder = () => <Placeholder route="alert/[id]" />;
export const ComputerPlaceholder = () => <Placeholder route="computer/[id]" />;
