// The setup wizard's model: the new computer, the steps and the heading.
import {
  headingAndLead,
  installText,
  refreshTimeOf,
  splitComputers,
  stepLabel,
  wizardSteps,
  type Progress,
} from '../wizard';

const mac = { id: 'm1', name: 'Studio Mac' };
const pc = { id: 'm2', name: 'Work PC' };
const box = { id: 'm3', name: 'kitchen-box' };

describe('splitComputers', () => {
  it('keeps the known ones in order and takes the first unknown one as added', () => {
    expect(splitComputers([mac, box, pc, { id: 'm4', name: 'later' }], new Set(['m1', 'm2']))).toEqual({
      connected: [mac, pc],
      added: box,
    });
    expect(splitComputers([pc], new Set(['m1', 'm2']))).toEqual({ connected: [pc], added: null });
  });
});

describe('steps', () => {
  const progress = (p: Partial<Progress>): Progress => ({ connected: [], added: null, alert: false, ...p });
  const view = (p: Progress, hasCode: boolean, tried: boolean) =>
    wizardSteps(p, hasCode, tried).map((s, i) => stepLabel(i + 1, s) + (s.active ? ' (active)' : ''));

  it.each([
    [
      'before the first code answer',
      progress({}),
      false,
      false,
      ['Step 1: Install Quorvex on your computer (active)', 'Step 2: Get your first alert'],
    ],
    [
      'with no code after trying',
      progress({ connected: [mac] }),
      false,
      true,
      [
        'Step 1: Install Quorvex on the new computer (active)',
        'Step 2: Approve the new computer',
        'Step 3: Get your first alert',
      ],
    ],
    [
      'a new computer seen, no alert yet',
      progress({ added: box }),
      true,
      true,
      ['Step 1, done: Install Quorvex on your computer', 'Step 2: Get your first alert (active)'],
    ],
    [
      'all done without a code',
      progress({ added: box, alert: true }),
      false,
      true,
      [
        'Step 1, done: Install Quorvex on your computer',
        'Step 2, done: Approve your computer',
        'Step 3, done: Get your first alert',
      ],
    ],
  ])('%s', (_, p, hasCode, tried, labels) => {
    expect(view(p, hasCode, tried)).toEqual(labels);
  });
});

describe('headingAndLead', () => {
  it.each([
    [{ connected: [], added: null, alert: false }, 'Let’s get you set up', /pings this computer when a session/],
    [
      { connected: [mac, pc], added: null, alert: false },
      'Add another computer',
      /Already connected: Studio Mac, Work PC\.$/,
    ],
    [{ connected: [mac], added: box, alert: false }, 'Add another computer', /Already connected: Studio Mac\.$/],
    [{ connected: [mac], added: box, alert: true }, 'kitchen-box is connected', /session on kitchen-box finishes/],
    [{ connected: [], added: box, alert: true }, 'You’re all set', /session on kitchen-box finishes/],
  ])('%j', (p, heading, lead) => {
    const out = headingAndLead(p);
    expect(out.heading).toBe(heading);
    expect(out.lead).toMatch(lead);
  });

  it('mentions confirming the account only with a code', () => {
    expect(installText({ connected: [], added: null, alert: false }, true)).toBe(
      'Open a terminal and run this. It installs the small `quorvex` tool and adds it to the coding agents you have. It asks you to confirm your account. The command works once, for about an hour.',
    );
    expect(installText({ connected: [mac], added: null, alert: false }, false)).toMatch(
      /^On the new computer, open a terminal.*you have\.$/,
    );
  });
});

describe('refreshTimeOf', () => {
  it('is ten minutes before the expiry, and none for a text that is no time', () => {
    expect(refreshTimeOf('2030-01-01T01:00:00.000Z')).toBe(Date.parse('2030-01-01T00:50:00.000Z'));
    expect(refreshTimeOf('soon')).toBeNull();
  });
});
