// Feature modules whose screens a test of the shell or the home screen does not draw.

export const noSettings = { SettingsScreen: () => null };

export const noComputers = {
  ApproveScreen: () => null,
  ComputerScreen: () => null,
  NewSessionScreen: () => null,
  SetupScreen: () => null,
};
