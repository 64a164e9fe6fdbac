// The home screen: the checklist and the open alerts, with the bars above them and the data they share.
export { ComputersBar, ViewSwitch, type HomeView, type ViewSwitchProps } from './HomeBars';
export { HomeScreen } from './HomeScreen';
export { NOW_MS, TICK_MS, keepUnchanged, useHomeAlerts, type HomeAlerts } from './useHomeAlerts';
