import { Redirect, Stack } from 'expo-router';

import { useSession } from '../src/session';

// A path that names no screen goes to the first available one, in place of the unknown path.
export default function NotFound() {
  const { session } = useSession();
  return (
    <>
      <Stack.Screen options={{ headerShown: false }} />
      <Redirect href={session ? '/' : '/sign-in'} />
    </>
  );
}
