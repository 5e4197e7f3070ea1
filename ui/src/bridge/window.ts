// The current window: its geometry in physical pixels, close requests and
// destruction, and its move / resize notifications.
import { listen, type EventHandler, type UnlistenFn } from './event';
import { currentWindowLabel, invoke } from './invoke';

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface CloseRequestedEvent {
  preventDefault(): void;
  isPreventDefault(): boolean;
}

// Files dragged from the operating system over the window; positions in
// physical pixels inside the page. DOM drag events still arrive as usual.
export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: PhysicalPosition;
}

// Event names the core emits to a window about itself.
export const CLOSE_REQUESTED_EVENT = 'brindlex://close-requested';
export const WINDOW_MOVED_EVENT = 'brindlex://window-moved';
export const WINDOW_RESIZED_EVENT = 'brindlex://window-resized';
export const DRAG_DROP_EVENT = 'brindlex://drag-drop';

export class BridgeWindow {
  constructor(readonly label: string) {}

  outerPosition(): Promise<PhysicalPosition> {
    return invoke<PhysicalPosition>('plugin:window|outer_position', { label: this.label });
  }

  innerSize(): Promise<PhysicalSize> {
    return invoke<PhysicalSize>('plugin:window|inner_size', { label: this.label });
  }

  outerSize(): Promise<PhysicalSize> {
    return invoke<PhysicalSize>('plugin:window|outer_size', { label: this.label });
  }

  scaleFactor(): Promise<number> {
    return invoke<number>('plugin:window|scale_factor', { label: this.label });
  }

  title(): Promise<string> {
    return invoke<string>('plugin:window|title', { label: this.label });
  }

  // The same request as the window's close button (onCloseRequested may cancel it).
  close(): Promise<void> {
    return invoke<void>('plugin:window|close', { label: this.label });
  }

  destroy(): Promise<void> {
    return invoke<void>('plugin:window|destroy', { label: this.label });
  }

  // While a handler is installed the window closes only when the handler
  // finishes without calling preventDefault (a throwing handler keeps it open).
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen(CLOSE_REQUESTED_EVENT, async () => {
      let prevented = false;
      await handler({
        preventDefault: () => {
          prevented = true;
        },
        isPreventDefault: () => prevented,
      });
      if (!prevented) await this.destroy();
    });
  }

  onMoved(handler: EventHandler<PhysicalPosition>): Promise<UnlistenFn> {
    return listen(WINDOW_MOVED_EVENT, handler);
  }

  onResized(handler: EventHandler<PhysicalSize>): Promise<UnlistenFn> {
    return listen(WINDOW_RESIZED_EVENT, handler);
  }

  onDragDropEvent(handler: EventHandler<DragDropEvent>): Promise<UnlistenFn> {
    return listen(DRAG_DROP_EVENT, handler);
  }
}

// Without the core the label is "main" and every call rejects as core-absent.
export function getCurrentWindow(): BridgeWindow {
  return new BridgeWindow(currentWindowLabel() ?? 'main');
}
