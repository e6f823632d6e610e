// Area photos in the page: a picked picture shrunk to at most 1920 pixels on
// its longer side and re-encoded as JPEG before it is sent, and the screen's
// cache of downloaded photos as object URLs, all released when it closes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadFloorImage } from './calls';
import { photoSize } from './model';

function loadImage(file: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(file);
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('Image failed to load'));
    };
    image.src = url;
  });
}

export async function shrinkPhoto(file: Blob): Promise<Blob> {
  const image = await loadImage(file);
  const { width, height } = photoSize(image.naturalWidth, image.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Canvas 2D unavailable');
  context.drawImage(image, 0, 0, width, height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.88));
  if (!blob) throw new Error('canvas.toBlob returned null');
  return blob;
}

export interface PhotoCache {
  url(imageId: string | null): string | null;
  // Caches a photo this page already holds (an upload) under its new id.
  put(imageId: string, photo: Blob): void;
  drop(imageId: string): void;
}

// The photos of the screen, by image id. The photo of `wanted` is downloaded
// when it is missing; a failed download is tried again at the next change.
export function usePhotoCache(wanted: string | null, changes: unknown): PhotoCache {
  const urls = useRef(new Map<string, string>());
  const loading = useRef(new Set<string>());
  const open = useRef(true);
  const [, redraw] = useState(0);

  useEffect(() => {
    open.current = true;
    const held = urls.current;
    return () => {
      open.current = false;
      for (const url of held.values()) URL.revokeObjectURL(url);
      held.clear();
    };
  }, []);

  useEffect(() => {
    if (!wanted || urls.current.has(wanted) || loading.current.has(wanted)) return;
    loading.current.add(wanted);
    loadFloorImage(wanted)
      .then((photo) => {
        if (!open.current || urls.current.has(wanted)) return;
        urls.current.set(wanted, URL.createObjectURL(photo));
        redraw((n) => n + 1);
      })
      .catch((error) => console.error('[floor] loadFloorImageUrl failed:', error))
      .finally(() => loading.current.delete(wanted));
  }, [wanted, changes]);

  const drop = useCallback((imageId: string) => {
    const url = urls.current.get(imageId);
    if (url) URL.revokeObjectURL(url);
    urls.current.delete(imageId);
  }, []);

  return {
    url: (imageId) => (imageId ? (urls.current.get(imageId) ?? null) : null),
    put: (imageId, photo) => {
      drop(imageId);
      urls.current.set(imageId, URL.createObjectURL(photo));
      redraw((n) => n + 1);
    },
    drop,
  };
}
