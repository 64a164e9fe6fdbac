import {
  EDGE,
  MAX_SPEED,
  edgeSpeed,
  keyMove,
  landingOffset,
  moveShortcuts,
  movesOf,
  neighbourShift,
  targetIndex,
} from '../dragMath';

// Three entries 100 high, 16 apart: tops 0, 116, 232.
const three = { 0: { y: 0, h: 100 }, 1: { y: 116, h: 100 }, 2: { y: 232, h: 100 } };

describe('targetIndex', () => {
  it.each([
    ['at rest', 1, 0, 1],
    ['bottom edge short of the third’s middle', 1, 65, 1],
    ['bottom edge past the third’s middle', 1, 67, 2],
    ['top edge past the first’s middle going up', 1, -67, 0],
    ['top edge at the first’s middle', 1, -66, 1],
    ['the first dragged below everything', 0, 500, 2],
  ])('%s', (_, from, dy, expected) => {
    expect(targetIndex(three, from, dy, 3)).toBe(expected);
  });

  it('without a measurement of the dragged entry it stays; unmeasured others do not count', () => {
    expect(targetIndex({}, 1, 500, 3)).toBe(1);
    expect(targetIndex({ 0: three[0], 2: three[2] }, 0, 500, 3)).toBe(1);
  });
});

describe('edgeSpeed', () => {
  const top = 100;
  const bottom = 700;
  it.each([
    ['middle', 400, 0],
    ['just inside the bottom zone', bottom - EDGE, 0],
    ['half-way into the bottom zone', bottom - EDGE / 2, MAX_SPEED / 2],
    ['at the bottom edge', bottom, MAX_SPEED],
    ['beyond the bottom edge', bottom + 300, MAX_SPEED],
    ['at the top edge', top, -MAX_SPEED],
    ['half-way into the top zone', top + EDGE / 2, -MAX_SPEED / 2],
  ])('%s', (_, y, expected) => {
    expect(edgeSpeed(y, top, bottom)).toBeCloseTo(expected);
  });

  it('an empty band never scrolls', () => {
    expect(edgeSpeed(0, 500, 500)).toBe(0);
  });
});

describe('landing and neighbours', () => {
  it.each([
    [1, 2, 116],
    [0, 2, 232],
    [2, 0, -232],
    [1, 1, 0],
  ])('from %d to %d lands %d away', (a, b, expected) => {
    expect(landingOffset(three, a, b, 16)).toBe(expected);
  });

  it('an unmeasured entry counts only its gap', () => {
    expect(landingOffset({}, 0, 2, 16)).toBe(32);
  });

  it.each([
    ['dragging down: the third slides up by the height and gap', 1, 2, 2, -116],
    ['dragging down: the first stays', 1, 2, 0, 0],
    ['dragging up: the ones between slide down', 2, 0, 1, 116],
    ['the dragged entry itself', 1, 2, 1, 0],
    ['no drag', -1, -1, 2, 0],
  ])('%s', (_, from, to, index, expected) => {
    expect(neighbourShift(three, from, to, index, 16)).toBe(expected);
  });
});

describe('moves by one place', () => {
  const key = (k: string, mods: Partial<Record<'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey', boolean>> = {}) => ({
    key: k,
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
  });
  const alt = { altKey: true };

  it.each([
    ['Alt+Down on the first', key('ArrowDown', alt), 0, 3, 1],
    ['Alt+Up on the first', key('ArrowUp', alt), 0, 3, null],
    ['Alt+Up in the middle', key('ArrowUp', alt), 1, 3, 0],
    ['Alt+Down in the middle', key('ArrowDown', alt), 1, 3, 2],
    ['Alt+Up on the last', key('ArrowUp', alt), 2, 3, 1],
    ['Alt+Down on the last', key('ArrowDown', alt), 2, 3, null],
    ['Down without Alt', key('ArrowDown'), 1, 3, null],
    ['Up without Alt', key('ArrowUp'), 1, 3, null],
    ['Ctrl+Alt+Down', key('ArrowDown', { ...alt, ctrlKey: true }), 1, 3, null],
    ['Alt+Shift+Down', key('ArrowDown', { ...alt, shiftKey: true }), 1, 3, null],
    ['Cmd+Alt+Up', key('ArrowUp', { ...alt, metaKey: true }), 1, 3, null],
    ['Alt+Left', key('ArrowLeft', alt), 1, 3, null],
    ['Alt+Down in a list of one', key('ArrowDown', alt), 0, 1, null],
    ['Alt+Up in a list of one', key('ArrowUp', alt), 0, 1, null],
  ])('%s', (_, e, index, count, expected) => {
    expect(keyMove(e, index, count)).toBe(expected);
  });

  it.each([
    [0, 3, ['Move down'], 'Alt+ArrowDown'],
    [1, 3, ['Move up', 'Move down'], 'Alt+ArrowUp Alt+ArrowDown'],
    [2, 3, ['Move up'], 'Alt+ArrowUp'],
    [0, 1, [], undefined],
  ])('the entry at %i of %i offers %j, keys %s', (index, count, labels, shortcuts) => {
    expect(movesOf(index, count).map((m) => m.label)).toEqual(labels);
    expect(moveShortcuts(index, count)).toBe(shortcuts);
  });
});
