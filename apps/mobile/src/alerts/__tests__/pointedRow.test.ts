// Which row a pointer's click may act on: the row the pointer moved over or a scroll brought under it,
// never one that moved under a pointer at rest.
import { pressPointedAt } from '../pointedRow';

/** A row with the key `key`, answering an element inside it. */
function rowPart(key: string): HTMLElement {
  const row = document.createElement('div');
  row.setAttribute('data-alert-row', key);
  const part = document.createElement('span');
  row.appendChild(part);
  document.body.appendChild(row);
  return part;
}
const a = rowPart('a');
const b = rowPart('b');
const outside = document.body;

/** jsdom has no PointerEvent: a mouse event of a pointer event's type, with the fields read. */
let x = 10;
function pointer(type: string, target: Element, { pointerType = 'mouse', buttons = 0, still = false } = {}) {
  if (!still) x++;
  const e = new MouseEvent(type, { bubbles: true, clientX: x, clientY: 20 });
  Object.defineProperties(e, { pointerType: { value: pointerType }, buttons: { value: buttons } });
  target.dispatchEvent(e);
}
const click = { nativeEvent: { type: 'click', detail: 1 } };
const acts = () => [pressPointedAt('a', click), pressPointedAt('b', click)];

it('lets a click act on the row the pointer points at, and on no other', () => {
  pointer('pointermove', a);
  expect(acts()).toEqual([true, false]);
  // The rows moved: b lies under the pointer now; the engine moves the mouse to where it is, and the
  // mouse presses b without having moved.
  pointer('pointermove', b, { still: true });
  pointer('pointerdown', b, { still: true });
  expect(acts()).toEqual([true, false]);
  // A drag's moves are not pointing either.
  pointer('pointermove', b, { buttons: 1 });
  expect(acts()).toEqual([true, false]);
  pointer('pointermove', b);
  expect(acts()).toEqual([false, true]);
  pointer('pointermove', outside);
  expect(acts()).toEqual([false, false]);

  // A scroll brings the row under the pointer's last place to it.
  document.elementFromPoint = (atX, atY) => (atX === x && atY === 20 ? a : null);
  document.dispatchEvent(new Event('scroll'));
  expect(acts()).toEqual([true, false]);

  // A finger points where it touches.
  pointer('pointerdown', b, { pointerType: 'touch' });
  expect(acts()).toEqual([false, true]);
});

it.each([
  ['a key', { nativeEvent: { type: 'keyup' } }],
  ['a click no pointing device made', { nativeEvent: { type: 'click', detail: 0 } }],
  ['a press without an event', undefined],
])('lets %s act on any row', (_, press) => {
  pointer('pointermove', a);
  expect([pressPointedAt('a', press), pressPointedAt('b', press)]).toEqual([true, true]);
});
