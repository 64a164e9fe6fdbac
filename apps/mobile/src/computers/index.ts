export { ApproveScreen } from './ApproveScreen';
export { ComputerScreen } from './ComputerScreen';
export { NewSessionScreen } from './NewSessionScreen';
export { SetupScreen } from './SetupScreen';
export { Picker, type PickerProps } from './Picker';
export {
  INSTALL_COMMANDS,
  installCommands,
  pairingCommand,
  formatUserCode,
  isCompleteCode,
  defaultOsTab,
} from './pairing';
export { folderLabels } from './folderLabels';
export { lastMachine, recentFolders, rememberFolder } from './remembered';
export { pickerView, type PickerOption } from './picker';
