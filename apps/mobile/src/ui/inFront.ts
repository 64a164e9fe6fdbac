import { useFocusEffect } from 'expo-router';
import { useCallback, useRef } from 'react';

/**
 * Answers a function that tells whether the calling screen is still the one in front: mounted and focused.
 * Work that answers late asks it before acting beyond the screen's own state (going back, above all): by
 * then another screen, or another opening of the same route, may be in front, and would be the one acted on.
 */
export function useInFront(): () => boolean {
  const front = useRef(false);
  useFocusEffect(
    useCallback(() => {
      front.current = true;
      return () => {
        front.current = false;
      };
    }, []),
  );
  return useCallback(() => front.current, []);
}
