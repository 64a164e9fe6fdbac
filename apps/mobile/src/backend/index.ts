// The hosted backend. Each resource (a table or a family of procedures) has one module that owns its names
// and parameter types and is exported here as a namespace; only those modules use the client.
export * as auth from './auth';
export * as signIns from './signIns';
export * as checklist from './checklist';
export * as events from './events';
export * as machines from './machines';

export { setWriteListener, type Machine, type WriteListener } from './client';
export type { AuthAnswer, AuthChangeEvent, Session } from './auth';
export type { SignIn, SignInKind } from './signIns';
export type { ChecklistItem, ChecklistSession, ChecklistTag, TagMap, TagState } from './checklist';
export type { AlertEvent } from './events';
