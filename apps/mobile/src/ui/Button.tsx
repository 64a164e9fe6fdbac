import { ActivityIndicator, Pressable, StyleSheet, Text } from 'react-native';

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
  const background = variant === 'primary' ? c.tint : c.card;
  const label = variant === 'primary' ? c.tintText : variant === 'destructive' ? c.danger : c.text;
  return (
    <Pressable
      accessibilityRole="button"
      accessibilityLabel={title}
      accessibilityState={{ disabled: inactive, busy: loading }}
      disabled={inactive}
      onPress={onPress}
      style={({ pressed }) => [
        styles.box,
        { backgroundColor: background, opacity: inactive ? 0.45 : pressed ? 0.7 : 1 },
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
