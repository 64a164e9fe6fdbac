// Words the user typed whose save failed, by the place they were typed in: a screen opened again shows
// them, to be saved again, rather than the value stored. They are the user's, and go with the sign-in.
import { onUserEnd, sameUser } from '@/session/userScope';

const unsaved = new Map<string, string>();
onUserEnd(() => unsaved.clear());

export const unsavedTexts = {
  /** `begun`: the user scope the save began in; words of a sign-in that has ended since are not kept. */
  keep(place: string, text: string, begun: number): void {
    if (sameUser(begun)) unsaved.set(place, text);
  },
  get(place: string): string | undefined {
    return unsaved.get(place);
  },
  /** Once the place stores what the user wrote there. */
  drop(place: string): void {
    unsaved.delete(place);
  },
};
