import { StyleSheet, Text, TextInput, type TextInputProps, View } from 'react-native';

import { useColors } from './appearance';

export type FieldProps = TextInputProps & { label: string };

export function Field({ label, style, ...input }: FieldProps) {
  const c = useColors();
  return (
    <View style={styles.column}>
      <Text style={[styles.label, { color: c.secondary }]}>{label}</Text>
      <TextInput
        accessibilityLabel={label}
        placeholderTextColor={c.secondary}
        {...input}
        style={[styles.input, { borderColor: c.border, backgroundColor: c.input, color: c.text }, style]}
      />
    </View>
  );
}

const styles = StyleSheet.create({
  column: { gap: 6 },
  label: { fontSize: 13, fontWeight: '500' },
  input: {
    borderWidth: 1,
    borderRadius: 12,
    paddingHorizontal: 14,
    paddingVertical: 12,
    fontSize: 17,
    letterSpacing: 0,
  },
});
