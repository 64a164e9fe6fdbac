import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { act, fireEvent, render, screen } from '@testing-library/react';
import { ExpoRoot, Stack, router } from 'expo-router';
import { requireContext, requireContextWithOverrides } from 'expo-router/build/testing-library/context-stubs';

import { DARK_COLORS, LIGHT_COLORS, setAppearance } from '../../ui';
import { stackRoutes } from '../routes';
import { css, hex } from '../../testing/style';

// The session as the root layout reads it, switchable from the tests.
type MockSessionState = { session: { user: { id: string } } | null; isLoading: boolean };
let mockState: MockSessionState = { session: null, isLoading: false };
const mockListeners = new Set<() => void>();
function setSession(next: MockSessionState) {
  act(() => {
    mockState = next;
    mockListeners.forEach((l) => l());
  });
}
const SIGNED_IN = { session: { user: { id: 'u1' } }, isLoading: false };
const SIGNED_OUT = { session: null, isLoading: false };
const LOADING = { session: null, isLoading: true };

jest.mock('../../session', () => ({
  ...jest.requireActual('../../session/userScope'),
  SessionProvider: ({ children }: { children: React.ReactNode }) => children,
  useSession: () => ({
    ...require('react').useSyncExternalStore(
      (l: () => void) => {
        mockListeners.add(l);
        return () => mockListeners.delete(l);
      },
      () => mockState,
    ),
    signOut: async () => undefined,
  }),
  useSessionNotice: () => null,
  useUserId: () => null,
  useDraftReturn: () => undefined,
  takeDraft: () => null,
  keepDraft: () => undefined,
}));
// Every table read answers no rows; the live socket never comes up.
jest.mock('../../backend/client', () => {
  const rows: object = new Proxy(() => rows, {
    get: (_target, key) =>
      key === 'then' ? (done: (v: unknown) => void) => done({ data: [], error: null }) : () => rows,
  });
  return { supabase: { auth: {}, from: () => rows, rpc: () => rows }, setWriteListener: () => undefined };
});
jest.mock('../../live', () => ({
  startLive: () => undefined,
  useLivePoll: () => undefined,
  LIVE_FALLBACK_MS: 300000,
  subscribeLive: () => () => undefined,
  isLiveUp: () => false,
  liveId: () => null,
  relayLive: () => undefined,
}));
// The shell is under test here, not the screens: their feature modules draw nothing.
jest.mock('../../settings', () => jest.requireActual('../../testing/featureStubs').noSettings);
jest.mock('../../computers', () => jest.requireActual('../../testing/featureStubs').noComputers);

const appDir = join(__dirname, '../../../app');

// The stack's routes, in declaration order.
const table: [string, string, 'card' | 'modal', boolean][] = [
  ['index', 'Checklist', 'card', true],
  ['approve', 'Approve a computer', 'modal', true],
  ['settings', 'Settings', 'card', true],
  ['alert/[id]', 'Alert', 'card', true],
  ['archive', 'Archive', 'card', true],
  ['item/[id]', 'Item', 'card', true],
  ['setup', 'Add a computer', 'modal', true],
  ['computer/[id]', 'Computer', 'card', true],
  ['new-session', 'Start a session', 'card', true],
  ['sign-in', 'Quorvex', 'card', false],
];

describe('stack routes', () => {
  it('declares the routes in order, with their titles and presentations', () => {
    expect(stackRoutes.map((r) => [r.name, r.title, r.presentation, r.headerShown])).toEqual(table);
  });

  it('sets the large title on the home screen only', () => {
    expect(stackRoutes.filter((r) => r.largeTitle).map((r) => r.name)).toEqual(['index']);
  });

  it('offers sign-in only while nobody is signed in, every other route only while a user is', () => {
    expect(stackRoutes.filter((r) => !r.signedIn).map((r) => r.name)).toEqual(['sign-in']);
  });

  it.each(stackRoutes.map((r) => r.name))('has a route module app/%s.tsx', (name) => {
    expect(existsSync(join(appDir, `${name}.tsx`))).toBe(true);
  });
});

const show = (location: string, context: ReturnType<typeof requireContext> = requireContext(appDir)) =>
  render(<ExpoRoot context={context} location={location} />);
const heading = () => screen.queryByRole('heading');

beforeEach(() => {
  mockState = SIGNED_IN;
  localStorage.clear();
  // The home screen would otherwise send a user without computers to the setup wizard.
  localStorage.setItem('quorvex.setup_seen.u1', '1');
  act(() => setAppearance('light'));
});

describe('root layout', () => {
  it.each([
    ['/', 'Checklist'],
    ['/settings', 'Settings'],
    ['/item/i1', 'Item'],
    ['/computer/c1', 'Computer'],
    ['/approve', 'Approve a computer'],
    ['/setup', 'Add a computer'],
    ['/new-session', 'Start a session'],
    ['/archive', 'Archive'],
  ])('signed in, shows %s under a header titled %s', async (location, title) => {
    show(location);
    expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
  });

  it('shows an alert opened first under an empty title with an "Alerts" button that leads home', async () => {
    show('/alert/a1');
    const home = await screen.findByLabelText('Alerts');
    expect(screen.queryByRole('heading', { name: 'Alert' })).toBeNull();
    act(() => {
      fireEvent.click(home);
    });
    expect(await screen.findByRole('heading', { name: 'Checklist' })).toBeTruthy();
  });

  it('shows the sign-in route without a header', async () => {
    mockState = SIGNED_OUT;
    show('/sign-in');
    expect(await screen.findByText('Quorvex')).toBeTruthy();
    expect(heading()).toBeNull();
  });
});

describe('guard', () => {
  it.each([
    ['signed in', SIGNED_IN, '/', 'Checklist'],
    ['signed in', SIGNED_IN, '/sign-in', 'Checklist'],
    ['signed in', SIGNED_IN, '/settings', 'Settings'],
    ['signed out', SIGNED_OUT, '/', null],
    ['signed out', SIGNED_OUT, '/settings', null],
    ['signed out', SIGNED_OUT, '/alert/a1', null],
  ])('%s, %s leads to %s', async (_, state, location, title) => {
    mockState = state;
    show(location);
    if (title) {
      expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
    } else {
      expect(await screen.findByLabelText('Email')).toBeTruthy();
      expect(heading()).toBeNull();
    }
  });

  // Neither the router's "Unmatched Route" page nor its sitemap is ever shown.
  it.each([
    ['signed in', '/nope', SIGNED_IN],
    ['signed in', '/_sitemap', SIGNED_IN],
    ['signed in', '/settings/extra/depth', SIGNED_IN],
    ['signed in', '/+not-found', SIGNED_IN],
    ['signed out', '/nope', SIGNED_OUT],
    ['signed out', '/_sitemap', SIGNED_OUT],
    ['signed out', '/sign-in/extra', SIGNED_OUT],
  ])('%s, the unknown path %s leads to the first available route', async (_, location, state) => {
    mockState = state;
    show(location);
    if (state === SIGNED_IN) {
      expect(await screen.findByRole('heading', { name: 'Checklist' })).toBeTruthy();
      expect(router.canGoBack()).toBe(false);
    } else {
      expect(await screen.findByLabelText('Email')).toBeTruthy();
      expect(heading()).toBeNull();
    }
    expect(screen.queryByText(/unmatched|sitemap/i)).toBeNull();
  });

  it('leads an unknown path opened later to the first available route', async () => {
    show('/settings');
    await screen.findByRole('heading', { name: 'Settings' });
    act(() => router.push('/no/such/screen'));
    expect(await screen.findByRole('heading', { name: 'Checklist' })).toBeTruthy();
    expect(screen.queryByText(/unmatched/i)).toBeNull();
  });

  it('draws nothing while the first session lookup runs', async () => {
    mockState = LOADING;
    const { container } = show('/settings');
    await act(async () => undefined);
    expect(container.textContent).toBe('');
    expect(heading()).toBeNull();

    setSession(SIGNED_IN);
    expect(await screen.findByRole('heading', { name: 'Settings' })).toBeTruthy();
  });

  it('swaps the stack when the session comes and goes, never leaving sign-in beneath', async () => {
    mockState = SIGNED_OUT;
    show('/sign-in');
    await screen.findByLabelText('Email');

    setSession(SIGNED_IN);
    expect(await screen.findByRole('heading', { name: 'Checklist' })).toBeTruthy();
    expect(screen.queryByLabelText(/back/i)).toBeNull();

    act(() => router.push('/settings'));
    expect(await screen.findByRole('heading', { name: 'Settings' })).toBeTruthy();

    setSession(SIGNED_OUT);
    expect(await screen.findByLabelText('Email')).toBeTruthy();
    expect(heading()).toBeNull();
    expect(router.canGoBack()).toBe(false);
  });
});

describe('header', () => {
  it('is 64 high with an 18/600 title in the text colour on the background colour', async () => {
    show('/settings');
    const title = await screen.findByRole('heading', { name: 'Settings' });
    expect([css(title).fontSize, css(title).fontWeight]).toEqual(['18px', '600']);
    expect(hex(css(title).color)).toBe(LIGHT_COLORS.text);
    let bar: HTMLElement | null = title;
    while (bar && css(bar).height !== '64px') bar = bar.parentElement;
    expect(bar).not.toBeNull();
  });

  it('recolours at once when the appearance switches', async () => {
    show('/settings');
    const title = await screen.findByRole('heading', { name: 'Settings' });
    act(() => setAppearance('dark'));
    expect(hex(css(title).color)).toBe(DARK_COLORS.text);
  });

  // The screen beneath may set its own title; the back button names it unless it is empty or "Back".
  it.each([
    [undefined, 'Checklist, back'],
    ['Inbox', 'Inbox, back'],
    ['', 'Go back'],
    ['Back', 'Go back'],
  ])('under a screen titled %j the back button reads %j', async (beneath, label) => {
    const Index = () => (beneath === undefined ? null : <Stack.Screen options={{ title: beneath }} />);
    show('/', requireContextWithOverrides(appDir, { index: Index }) as unknown as ReturnType<typeof requireContext>);
    await act(async () => undefined);
    act(() => router.push('/settings'));
    await screen.findByRole('heading', { name: 'Settings' });
    // On the web the router draws the back button as a link to the screen beneath.
    const back = screen.getByLabelText(label);
    act(() => {
      fireEvent.click(back);
    });
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(screen.queryByRole('heading', { name: 'Settings' })).toBeNull();
  });
});
