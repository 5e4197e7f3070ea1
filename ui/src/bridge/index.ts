export { invoke, isCoreAvailable, currentWindowLabel, CORE_ABSENT_ERROR } from './invoke';
export type { BridgeEvent, NativeTransport } from './invoke';
export { listen, emit, emitTo } from './event';
export type { UnlistenFn, EventHandler } from './event';
export {
  getCurrentWindow,
  BridgeWindow,
  CLOSE_REQUESTED_EVENT,
  WINDOW_MOVED_EVENT,
  WINDOW_RESIZED_EVENT,
  DRAG_DROP_EVENT,
} from './window';
export type { PhysicalPosition, PhysicalSize, CloseRequestedEvent, DragDropEvent } from './window';
export { jsonInParts, joinJsonParts, stringifyInParts } from './jsonParts';
export type { JsonInParts } from './jsonParts';
export { PICTURE_PREFIX, PICTURE_TEXT_PREFIX } from './pictures';
