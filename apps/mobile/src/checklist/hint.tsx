// A hint as the element's accessible description: react-native-web drops `accessibilityHint`, so on the
// web the element points at the hint's text with aria-describedby.
import { useId, type ReactNode } from 'react';
import { Platform, StyleSheet, Text } from 'react-native';

export type Hint = {
  /** Spread on the described element. */
  props: { accessibilityHint: string; 'aria-describedby'?: string };
  /** Rendered inside the described element; never drawn (a description may point at hidden text). */
  text: ReactNode;
};

export function useHint(hint: string): Hint {
  const id = useId();
  if (Platform.OS !== 'web') return { props: { accessibilityHint: hint }, text: null };
  return {
    props: { accessibilityHint: hint, 'aria-describedby': id },
    text: (
      <Text nativeID={id} style={styles.hidden}>
        {hint}
      </Text>
    ),
  };
}

const styles = StyleSheet.create({ hidden: { display: 'none' } });
