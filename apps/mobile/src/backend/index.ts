// The hosted backend's resources, one module each; screens use these, never the client directly.
export { supabase, setWriteListener, type Machine } from './client';
export * from './machines';
export * from './channels';
export * from './rules';
export * from './account';
export * from './pairing';
export * from './remotePrompts';
