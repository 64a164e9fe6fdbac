// The checklist's search field, with Ctrl/Cmd+F to reach it and Escape to clear or leave it.
import { useFocusEffect } from 'expo-router';
import { useCallback, useRef, useState } from 'react';
import { Pressable, StyleSheet, Text, TextInput, View, type TextStyle } from 'react-native';

import { useColors } from '@/ui';

function onApple(): boolean {
  if (typeof navigator === 'undefined') return false;
  return /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent || '');
}

// The web's focus ring is replaced by the row's own outline.
const noOutline = { outlineStyle: 'none' } as unknown as TextStyle;

export function ChecklistSearch({ query, onChange }: { query: string; onChange: (query: string) => void }) {
  const c = useColors();
  const input = useRef<TextInput>(null);
  const [focused, setFocused] = useState(false);
  const queryRef = useRef(query);
  queryRef.current = query;

  useFocusEffect(
    useCallback(() => {
      if (typeof window === 'undefined') return;
      const onKey = (e: KeyboardEvent) => {
        const field = input.current as unknown as HTMLInputElement | null;
        if (!field) return;
        if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'f') {
          e.preventDefault();
          field.focus();
          field.select?.();
        } else if (e.key === 'Escape' && document.activeElement === field) {
          e.preventDefault();
          if (queryRef.current !== '') onChange('');
          else field.blur();
        }
      };
      // Before the page's other handlers, so the engine's own find never opens.
      window.addEventListener('keydown', onKey, true);
      return () => window.removeEventListener('keydown', onKey, true);
    }, [onChange]),
  );

  return (
    <View style={[styles.row, { backgroundColor: c.input, borderColor: focused ? c.tint : c.border }]}>
      <Text accessibilityElementsHidden importantForAccessibility="no" style={[styles.glyph, { color: c.secondary }]}>
        {'\u2315'}
      </Text>
      <TextInput
        ref={input}
        value={query}
        onChangeText={onChange}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        placeholder={onApple() ? 'Search the checklist (⌘F)' : 'Search the checklist (Ctrl+F)'}
        placeholderTextColor={c.secondary}
        autoCapitalize="none"
        autoCorrect={false}
        spellCheck={false}
        returnKeyType="search"
        accessibilityLabel="Search the checklist"
        style={[styles.input, noOutline, { color: c.text }]}
      />
      {query !== '' && (
        <Pressable
          accessibilityRole="button"
          accessibilityLabel="Clear the search"
          hitSlop={10}
          onPress={() => {
            onChange('');
            input.current?.focus();
          }}
          style={[styles.clear, { backgroundColor: c.secondary }]}
        >
          <Text style={[styles.clearText, { color: c.input }]}>{'\u2715'}</Text>
        </Pressable>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  row: {
    flexDirection: 'row',
    alignItems: 'center',
    borderWidth: 1,
    borderRadius: 10,
    paddingLeft: 10,
    paddingRight: 8,
    gap: 6,
  },
  glyph: { fontSize: 22 },
  input: { flex: 1, fontSize: 17, minHeight: 44, paddingVertical: 10 },
  clear: { width: 20, height: 20, borderRadius: 10, alignItems: 'center', justifyContent: 'center' },
  clearText: { fontSize: 11, fontWeight: '700' },
});
