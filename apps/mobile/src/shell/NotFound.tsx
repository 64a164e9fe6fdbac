import { Redirect, Stack } from 'expo-router';

import { useSession } from '@/session';

// A path that names no screen goes to the first available one, in place of the unknown path.
export function NotFound() {
  const { session } = useSession();
  return (
    <>
      <Stack.Screen options={{ headerShown: false }} />
      <Redirect href={session ? '/' : '/sign-in'} />
    </>
  );
}
