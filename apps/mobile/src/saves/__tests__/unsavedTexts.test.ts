// Words whose save failed are kept for the sign-in they were typed in only.
import { endUserScope, userScope } from '@/session/userScope';

import { unsavedTexts } from '../unsavedTexts';

it('keeps the words of the signed-in user, and none of a save that answers after its sign-in ended', () => {
  const place = 'item:1:note';
  const begun = userScope();
  unsavedTexts.keep(place, 'Ship the fix', begun);
  expect(unsavedTexts.get(place)).toBe('Ship the fix');
  endUserScope();
  expect(unsavedTexts.get(place)).toBeUndefined();
  unsavedTexts.keep(place, 'Typed before the sign-out', begun);
  expect(unsavedTexts.get(place)).toBeUndefined();
  unsavedTexts.keep(place, 'Typed by the next user', userScope());
  expect(unsavedTexts.get(place)).toBe('Typed by the next user');
  unsavedTexts.drop(place);
  expect(unsavedTexts.get(place)).toBeUndefined();
});
