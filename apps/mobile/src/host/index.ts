// The desktop bridge: every call to the host goes through these wrappers.
export {
  askNative,
  claudeAppInstalled,
  computerAccess,
  inDesktopApp,
  openExternal,
  openInApp,
  openLink,
  openPrivacySettings,
  setOpenCount,
  setRemotePrompts,
  setRunAsAdmin,
  storageKey,
  thisComputer,
  type ComputerAccess,
  type RemotePromptsAction,
  type ThisComputer,
} from './bridge';
export { confirm } from './confirm';
