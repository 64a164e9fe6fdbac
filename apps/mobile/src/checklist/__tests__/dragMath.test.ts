import { EDGE, MAX_SPEED, edgeSpeed, landingOffset, neighbourShift, targetIndex } from '../dragMath';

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
