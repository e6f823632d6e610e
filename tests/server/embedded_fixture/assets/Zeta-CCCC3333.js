export const zeta = "Z";
