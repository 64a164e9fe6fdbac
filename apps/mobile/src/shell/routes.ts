// The stack's routes in declaration order, with their header titles and presentations.
// The router takes the first available route as the stack's starting screen, so the order matters.

export type StackRoute = {
  /** Route name as the router knows it (the file under app/ without its extension). */
  name: string;
  title: string;
  presentation: 'card' | 'modal';
  headerShown: boolean;
  /** The large-title option (set for the home screen; the desktop header draws no large title). */
  largeTitle: boolean;
  /** Available while a user is signed in (true) or while nobody is (false). */
  signedIn: boolean;
};

const route = (name: string, title: string, more: Partial<Omit<StackRoute, 'name' | 'title'>> = {}): StackRoute => ({
  name,
  title,
  presentation: 'card',
  headerShown: true,
  largeTitle: false,
  signedIn: true,
  ...more,
});

export const stackRoutes: readonly StackRoute[] = [
  route('index', 'Checklist', { largeTitle: true }),
  route('approve', 'Approve a computer', { presentation: 'modal' }),
  route('settings', 'Settings'),
  route('alert/[id]', 'Alert'),
  route('archive', 'Archive'),
  route('item/[id]', 'Item'),
  route('setup', 'Add a computer', { presentation: 'modal' }),
  route('computer/[id]', 'Computer'),
  route('new-session', 'Start a session'),
  route('sign-in', 'Quorvex', { headerShown: false, signedIn: false }),
];

/** The header title of a route by name; undefined for a name the stack does not declare. */
export function routeTitle(name: string): string | undefined {
  return stackRoutes.find((r) => r.name === name)?.title;
}
