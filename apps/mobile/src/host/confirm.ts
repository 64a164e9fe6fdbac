import { askNative } from './bridge';

/**
 * Asks with the native warning dialog and runs `action` only when the user confirms. Returns at once;
 * a dialog that cannot be shown counts as a refusal.
 */
export function confirm(title: string, message: string, confirmLabel: string, action: () => void): void {
  askNative(title, message, confirmLabel).then(
    (confirmed) => {
      if (confirmed) action();
    },
    () => undefined,
  );
}
