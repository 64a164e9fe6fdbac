import { Placeholder } from '../src/shell/Placeholder';

export default function SettingsScreen() {
  return <Placeholder route="settings" />;
}
