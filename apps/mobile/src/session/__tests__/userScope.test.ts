// The end of a user's scope: every registered reset runs once, a failing one does not stop the rest, a taken
// back registration no longer runs, and work begun before the end sees that its user is gone.
import { endUserScope, onUserEnd, sameUser, userScope } from '../userScope';

describe('user scope', () => {
  it('runs every reset at the end, in order, past a failing one', () => {
    const ran: string[] = [];
    const error = jest.spyOn(console, 'error').mockImplementation(() => {});
    const offs = [
      onUserEnd(() => ran.push('cache')),
      onUserEnd(() => {
        throw new Error('broken');
      }),
      onUserEnd(() => ran.push('queue')),
    ];
    endUserScope();
    expect(ran).toEqual(['cache', 'queue']);
    expect(error).toHaveBeenCalledTimes(1);
    offs.forEach((off) => off());
    endUserScope();
    expect(ran).toEqual(['cache', 'queue']);
    error.mockRestore();
  });

  it('tells work begun before the end that its user is gone', () => {
    const begun = userScope();
    expect(sameUser(begun)).toBe(true);
    endUserScope();
    expect(sameUser(begun)).toBe(false);
    expect(sameUser(userScope())).toBe(true);
  });
});
