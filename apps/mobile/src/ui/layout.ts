import { StyleSheet, useWindowDimensions } from 'react-native';

const WIDE_MIN = 760;

/** True while the window is wide enough for two panes side by side. */
export function useWide(): boolean {
  return useWindowDimensions().width >= WIDE_MIN;
}

export const { pageWidth, headerInset } = StyleSheet.create({
  pageWidth: { width: '100%', maxWidth: 680, alignSelf: 'center' },
  headerInset: { marginHorizontal: 16 },
});
