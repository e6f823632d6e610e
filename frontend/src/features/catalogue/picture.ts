// Product pictures as the editor stores them: shrunk to at most 512 pixels a
// side and encoded as a WebP (or JPEG) data URL; never enlarged.
const maxSide = 512;

export function pictureSize(width: number, height: number): { width: number; height: number } {
  if (width <= maxSide && height <= maxSide) return { width, height };
  const scale = maxSide / Math.max(width, height);
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('File could not be read'));
    reader.readAsDataURL(file);
  });
}

// A file that is not a decodable picture is kept as it is.
export function shrinkPicture(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const picture = new Image();
    picture.onload = () => {
      URL.revokeObjectURL(url);
      const { width, height } = pictureSize(picture.naturalWidth, picture.naturalHeight);
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      if (!context) {
        readAsDataUrl(file).then(resolve, reject);
        return;
      }
      context.drawImage(picture, 0, 0, width, height);
      const webp = canvas.toDataURL('image/webp', 0.75);
      resolve(webp.startsWith('data:image/webp') ? webp : canvas.toDataURL('image/jpeg', 0.75));
    };
    picture.onerror = () => {
      URL.revokeObjectURL(url);
      readAsDataUrl(file).then(resolve, reject);
    };
    picture.src = url;
  });
}
