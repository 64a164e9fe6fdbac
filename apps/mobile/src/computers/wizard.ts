// The setup wizard's model without React: which computer is new, the steps and their state, and the
// heading and lead. "Known" computers are fixed by the first successful poll; anything else is added.
import type { ConnectedMachine } from '@/backend';
import { deviceWord } from '@/ui';

export type Progress = {
  connected: ConnectedMachine[];
  added: ConnectedMachine | null;
  alert: boolean;
};

export const EMPTY_PROGRESS: Progress = { connected: [], added: null, alert: false };

/** Splits a poll's rows into the known computers (in order) and the first new one. */
export function splitComputers(rows: readonly ConnectedMachine[], known: ReadonlySet<string>) {
  return {
    connected: rows.filter((r) => known.has(r.id)),
    added: rows.find((r) => !known.has(r.id)) ?? null,
  };
}

export const allDone = (p: Progress) => p.added !== null && p.alert;

export type StepKey = 'install' | 'approve' | 'alert';
export type Step = { key: StepKey; title: string; done: boolean; active: boolean };

/** The shown steps, numbered by position; the approve step only while no code is held after the first try. */
export function wizardSteps(p: Progress, hasCode: boolean, codeTried: boolean): Step[] {
  const target = p.connected.length ? 'the new computer' : 'your computer';
  const steps: Omit<Step, 'active'>[] = [
    { key: 'install', title: `Install Quorvex on ${target}`, done: p.added !== null },
  ];
  if (!hasCode && codeTried) steps.push({ key: 'approve', title: `Approve ${target}`, done: p.added !== null });
  steps.push({ key: 'alert', title: 'Get your first alert', done: p.alert });
  const active = steps.findIndex((s) => !s.done);
  return steps.map((s, i) => ({ ...s, active: i === active }));
}

export function stepLabel(number: number, step: Step): string {
  return `Step ${number}${step.done ? ', done' : ''}: ${step.title}`;
}

export function headingAndLead(p: Progress): { heading: string; lead: string } {
  const names = p.connected.map((m) => m.name);
  if (allDone(p)) {
    const name = p.added!.name;
    return {
      heading: names.length ? `${name} is connected` : 'You’re all set',
      lead: `From now on, when a coding agent session on ${name} finishes, needs you, or fails, you’ll get a ping here.`,
    };
  }
  if (names.length) {
    return {
      heading: 'Add another computer',
      lead: `Do these steps on the computer you want to add. Its alerts show up here too, under its own name. Already connected: ${names.join(', ')}.`,
    };
  }
  return {
    heading: 'Let’s get you set up',
    lead: `Quorvex watches Claude Code, Codex, Gemini CLI, opencode and Cursor on your computer and pings this ${deviceWord} when a session finishes or needs you. It takes about a minute.`,
  };
}

export function installText(p: Progress, hasCode: boolean): string {
  const open = p.connected.length ? 'On the new computer, open' : 'Open';
  const confirm = hasCode ? ' It asks you to confirm your account. The command works once, for about an hour.' : '';
  return `${open} a terminal and run this. It installs the small \`quorvex\` tool and adds it to the coding agents you have.${confirm}`;
}

export const alertText = (alert: boolean) =>
  alert
    ? 'Your first alert arrived. Tap any alert to see what the session said.'
    : 'The installer finishes by sending a test alert. If you skipped it, run `quorvex test`.';

/** The time to ask for a new pairing code: 10 minutes before it expires; null when that is no time. */
export function refreshTimeOf(expiresAt: string): number | null {
  const t = Date.parse(expiresAt);
  return Number.isNaN(t) ? null : t - 600_000;
}
