// How the page loads and saves: answers dated by when their load began, saves of one thing one at a time
// with the newest winning, the user's writes shown over older answers, and errors and calls under way as
// the user sees them.
export { loadDates, newestAnswer, type LoadDates, type NewestAnswer } from './loadDates';
export { pendingWrites, type PendingWrites, type WriteOutcome, type Written } from './pendingWrites';
export {
  keyedSaves,
  serialSaves,
  SIGNED_IN_ENDED,
  type KeyedSaves,
  type SaveHooks,
  type SaveMark,
  type SerialSaves,
} from './serialSaves';
export { useSavedValue, type Loaded, type SavedValue } from './useSavedValue';
export { useScreenError, type ScreenError } from './useScreenError';
export { useUnderWay, type UnderWay } from './useUnderWay';
export { unsavedTexts } from './unsavedTexts';
