// Colour styles made once per colour scheme: react-native-web turns a sheet into class names once, while
// an inline colour object is resolved again for every row on every render.
import { StyleSheet } from 'react-native';

import { useColors } from './appearance';
import type { Colors } from './colors';

export function themedStyles<T extends StyleSheet.NamedStyles<T>>(make: (c: Colors) => T): () => T {
  const made = new Map<Colors, T>();
  return function useThemedStyles(): T {
    const c = useColors();
    let sheet = made.get(c);
    if (!sheet) {
      sheet = StyleSheet.create(make(c));
      made.set(c, sheet);
    }
    return sheet;
  };
}
