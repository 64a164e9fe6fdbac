// Time wording shared by the alert, checklist and sign-in texts; plain code, no React.
export { relativeTime } from './relativeTime';
