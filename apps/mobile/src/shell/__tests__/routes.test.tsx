import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { render, screen } from '@testing-library/react';
import { ExpoRoot } from 'expo-router';
import { requireContext } from 'expo-router/build/testing-library/context-stubs';

import { stackRoutes } from '../routes';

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

describe('root layout', () => {
  const show = (location: string) =>
    render(<ExpoRoot context={requireContext(appDir)} location={location} />);

  it.each([
    ['/', 'Checklist'],
    ['/settings', 'Settings'],
    ['/alert/a1', 'Alert'],
    ['/item/i1', 'Item'],
    ['/computer/c1', 'Computer'],
    ['/approve', 'Approve a computer'],
    ['/setup', 'Add a computer'],
    ['/new-session', 'Start a session'],
    ['/archive', 'Archive'],
  ])('shows %s under a header titled %s', async (location, title) => {
    show(location);
    expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
  });

  it('shows the sign-in route without a header', async () => {
    show('/sign-in');
    expect(await screen.findByText('Quorvex')).toBeTruthy();
    expect(screen.queryByRole('heading')).toBeNull();
  });
});
