// One value a screen loads and the user changes, as a switch uses it: quick changes end with the newest
// stored and shown, a load begun before a change never puts the old value back, and a failed newest save
// shows the value last stored, also on a screen opened again while the save was under way.
import { act, cleanup, render } from '@testing-library/react';

import { pendingWrites } from '../pendingWrites';
import { useSavedValue, type Loaded, type SavedValue } from '../useSavedValue';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let saved!: SavedValue<boolean>;
function Probe({ writes }: { writes: ReturnType<typeof pendingWrites<boolean>> }) {
  saved = useSavedValue(writes, 'email');
  return null;
}

/** A backend whose answers wait: `sent` lists the values sent, `answer(i, error)` answers the i-th. */
function backend() {
  const sent: boolean[] = [];
  const answers: ((error: string | null) => void)[] = [];
  const send = (value: boolean) => {
    sent.push(value);
    const answer = deferred<string | null>();
    answers.push(answer.resolve);
    return answer.promise;
  };
  const answer = (i: number, error: string | null = null) => act(async () => answers[i](error));
  return { sent, send, answer };
}

/** Starts a load whose answer waits; answers the function that lets it answer. */
async function startLoad(): Promise<(value: boolean) => Promise<void>> {
  const answer = deferred<Loaded<boolean>>();
  await act(async () => void saved.load(() => answer.promise));
  return (value) => act(async () => answer.resolve({ data: value, error: null }));
}

let writes: ReturnType<typeof pendingWrites<boolean>>;
beforeEach(async () => {
  writes = pendingWrites<boolean>();
  render(<Probe writes={writes} />);
  await (
    await startLoad()
  )(false);
  expect(saved.value).toBe(false);
});

it('pressed twice while the first save is under way, sends the second after it and shows it', async () => {
  const { sent, send, answer } = backend();
  await act(async () => void saved.save(true, send));
  await act(async () => void saved.save(false, send));
  expect([saved.value, sent]).toEqual([false, [true]]);
  await answer(0);
  expect([saved.value, sent]).toEqual([false, [true, false]]);
  await answer(1);
  expect(saved.value).toBe(false);
});

it('keeps a change shown over a load begun before it was stored, however late that load answers', async () => {
  const { send, answer } = backend();
  const answerLoad = await startLoad();
  await act(async () => void saved.save(true, send));
  await answer(0);
  await answerLoad(false);
  expect(saved.value).toBe(true);
  // A load begun after the change was stored shows what the backend holds.
  await (
    await startLoad()
  )(false);
  expect(saved.value).toBe(false);
});

it.each([
  // On, off, on quickly: the first save fails, and the newest (on) sent behind it too.
  ['the value loaded', [true, false, true], ['offline', 'offline'], false],
  // On, then off: the first is stored, the newest fails.
  ['the value an earlier save stored', [true, false], [null, 'offline'], true],
] as const)('shows %s when the newest save fails', async (_, presses, errors, shown) => {
  const { send, answer } = backend();
  for (const value of presses) await act(async () => void saved.save(value, send));
  for (const [i, error] of errors.entries()) await answer(i, error);
  expect(saved.value).toBe(shown);
});

it('drops a load’s answer older than the one shown', async () => {
  const older = await startLoad();
  const newer = await startLoad();
  await newer(true);
  await older(false);
  expect(saved.value).toBe(true);
});

describe('a save answering after its screen was left and the value shown again', () => {
  it.each([
    ['fails', 'boom', false],
    ['is stored', null, true],
  ])('when it %s, the screen showing the value then shows what is stored', async (_, error, stored) => {
    const { send, answer } = backend();
    await act(async () => void saved.save(true, send));
    cleanup();
    render(<Probe writes={writes} />);
    // Loaded while the save is under way: the value being written is shown.
    await (
      await startLoad()
    )(false);
    expect(saved.value).toBe(true);
    await answer(0, error);
    expect(saved.value).toBe(stored);
  });
});
