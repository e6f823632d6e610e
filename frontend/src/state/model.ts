// The shapes of the host's rows that the page holds: modifier groups, orders,
// the floor plan, the host's start-up status, and the lines of the cart.
import type { OrderStatus } from './orderStatus';

export type SyncStatus = 'connecting' | 'syncing' | 'online' | 'offline';

export interface PosServerStatus {
  status: string;
  port?: number | null;
  message?: string | null;
  local_url?: string | null;
  lan_url?: string | null;
}

export interface ModifierOption {
  id: string;
  name: string;
  price_delta: number;
}

export interface ModifierGroup {
  id: string;
  product_id: string;
  name: string;
  type: 'single' | 'multi' | string;
  required: boolean;
  options: ModifierOption[];
}

export interface CompletedOrder {
  id: string;
  datetime: string;
  user_id: string | null;
  table_number: number | null;
  items_json: string;
  subtotal: number;
  tax: number;
  total: number;
  payment_method: string;
  paid_at?: string | null;
}

// An order still in service (not paid, not cancelled).
export interface PendingOrder {
  id: string;
  table_number: number;
  items_json: string;
  subtotal: number;
  tax: number;
  total: number;
  datetime: string;
  status: OrderStatus;
  source?: string;
  created_by?: string | null;
  client_order_id?: string | null;
  updated_at?: string | null;
  ready_at?: string | null;
  served_at?: string | null;
  paid_at?: string | null;
  payment_method?: string | null;
}

export interface FloorTablePin {
  id: string;
  areaId: string;
  tableNumber: number;
  x: number;
  y: number;
  seatCapacity: number;
  zone: string;
  notes: string;
  smoking: boolean;
  vip: boolean;
  wheelchair: boolean;
  reserved: boolean;
}

export interface FloorArea {
  id: string;
  name: string;
  imageId: string | null;
  pins: FloorTablePin[];
}

export interface SelectedModifier {
  group_id: string;
  group_name: string;
  option_id: string;
  option_name: string;
  price_delta: number;
}

export interface CartLine {
  id: string;
  productId: string;
  name: string;
  price: number;
  qty: number;
  modifiers?: SelectedModifier[];
}
