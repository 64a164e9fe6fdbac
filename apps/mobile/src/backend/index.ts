// The hosted backend. Each resource (a table or a family of procedures) has one module that owns its names
// and parameter types and is exported here as a namespace; only those modules use the client.
export * as account from './account';
export * as auth from './auth';
export * as channels from './channels';
export * as checklist from './checklist';
export * as events from './events';
export * as machines from './machines';
export * as pairing from './pairing';
export * as remotePrompts from './remotePrompts';
export * as rules from './rules';
export * as signIns from './signIns';

export { setWriteListener, type Answer, type Machine, type WriteListener } from './client';
export type { AuthAnswer, AuthChangeEvent, Session } from './auth';
export type { Phone } from './channels';
export type { ChecklistItem, ChecklistSession, ChecklistTag, TagMap, TagState } from './checklist';
export type { AlertEvent, BackendError, Rows } from './events';
export type { ConnectedMachine, PromptMachine } from './machines';
export type { DeviceCodeInfo, PairingCode } from './pairing';
export type { PromptAnswer } from './remotePrompts';
export type { SignIn, SignInKind } from './signIns';
