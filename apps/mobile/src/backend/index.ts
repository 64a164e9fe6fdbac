// The backend's resources, one module each; screens reach the backend only through these.
export { supabase, sessionStorageKey, setWriteListener, type Machine, type WriteListener } from './client';
export * from './events';
export * from './machines';
