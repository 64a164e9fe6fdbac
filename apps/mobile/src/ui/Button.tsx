import { ActivityIndicator, Pressable, StyleSheet, Text } from 'react-native';

import { a11y } from './a11y';
import { useColors } from './appearance';

export type ButtonProps = {
  title: string;
  onPress?: () => void;
  disabled?: boolean;
  loading?: boolean;
  /** "primary" (default), "destructive", or anything else for a plain button. */
  variant?: string;
};

export function Button({ title, onPress, disabled = false, loading = false, variant = 'primary' }: ButtonProps) {
  const c = useColors();
  const inactive = disabled || loading;
  // A disabled button is greyed rather than faded, so that its label stays readable (at least 3:1);
  // a loading one shows only its spinner and is faded.
  const greyed = disabled && !loading;
  const background = variant === 'primary' ? (greyed ? c.border : c.tint) : c.card;
  const label = greyed
    ? c.secondary
    : variant === 'primary'
      ? c.tintText
      : variant === 'destructive'
        ? c.danger
        : c.text;
  return (
    <Pressable
      {...a11y({ role: 'button', label: title, state: { disabled: inactive, busy: loading } })}
      disabled={inactive}
      onPress={onPress}
      style={({ pressed }) => [
        styles.box,
        { backgroundColor: background, opacity: loading ? 0.45 : pressed && !inactive ? 0.7 : 1 },
      ]}
    >
      {loading ? (
        <ActivityIndicator color={label} style={styles.spinner} />
      ) : (
        <Text style={[styles.label, { color: label }]}>{title}</Text>
      )}
    </Pressable>
  );
}

const styles = StyleSheet.create({
  box: {
    borderRadius: 12,
    paddingVertical: 14,
    paddingHorizontal: 16,
    minHeight: 50,
    alignItems: 'center',
    justifyContent: 'center',
  },
  label: { fontSize: 17, fontWeight: '600' },
  spinner: { width: 20, height: 20 },
});
