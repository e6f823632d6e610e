// The catalogue as the order-taking pages show it.

// The distinct non-empty categories, in order of first appearance.
export function productCategories(products: ReadonlyArray<{ category: string }>): string[] {
  return [...new Set(products.map((p) => p.category).filter((c) => typeof c === 'string' && c !== ''))];
}
