// The route alert/[id]: one alert; archiving it leaves the screen.
import { Stack, useLocalSearchParams, useNavigation, useRouter } from 'expo-router';
import { useCallback, useEffect, useState } from 'react';
import { Pressable, Text } from 'react-native';

import { useColors, useInFront } from '@/ui';
import { AlertDetail } from './AlertDetail';

/** Whether this screen is the bottom of its stack (the page was opened on it). */
function useFirstScreen(): boolean {
  const navigation = useNavigation();
  const read = useCallback(() => navigation.getState()?.index === 0, [navigation]);
  const [first, setFirst] = useState(read);
  useEffect(() => {
    setFirst(read());
    return navigation.addListener('state', () => setFirst(read()));
  }, [navigation, read]);
  return first;
}

export function AlertScreen() {
  const c = useColors();
  const router = useRouter();
  const { id } = useLocalSearchParams<{ id: string }>();
  const first = useFirstScreen();
  const inFront = useInFront();

  // Also called when an archive answers, by which time another screen may be in front.
  const leave = useCallback(() => {
    if (!inFront()) return;
    if (first && !router.canGoBack()) router.replace('/');
    else router.back();
  }, [first, inFront, router]);

  return (
    <>
      <Stack.Screen
        options={{
          title: '',
          // No title: the header holds no heading at all rather than an empty one.
          headerTitle: () => null,
          headerLeft: first
            ? () => (
                <Pressable accessibilityRole="button" accessibilityLabel="Alerts" hitSlop={8} onPress={leave}>
                  <Text style={{ fontSize: 17, color: c.text, marginHorizontal: 16 }}>Alerts</Text>
                </Pressable>
              )
            : undefined,
        }}
      />
      <AlertDetail id={String(id)} onArchived={leave} />
    </>
  );
}
