// The texts of the products screen, its editor and its category manager.
// Falls back to French. Templates take a product or category name.
import { textTable } from '../../lib/texts';

export type Named = (name: string) => string;

// The name stands where `{}` does, taken as it is.
function named(text: string): Named {
  return (name) => text.replace('{}', () => name);
}

export interface ProductsTexts {
  // The main table's word for every category; its entry sits with the orders feature.
  all: string;
  categories: string;
  addProduct: string;
  delete: string;
  cancel: string;
  deleteConfirm: Named;
  deleteFailed: string;
  deleted: Named;
  editProduct: string;
  newProduct: string;
  image: string;
  name: string;
  price: string;
  selectCategory: string;
  stock: string;
  on: string;
  off: string;
  qty: string;
  lowAt: string;
  modifiers: string;
  addGroup: string;
  noModifiers: string;
  groupName: string;
  required: string;
  optionName: string;
  addOption: string;
  saveFailed: string;
  updated: string;
  added: string;
  saving: string;
  disconnected: string;
  saveChanges: string;
  categoryExists: string;
  categoryAdded: Named;
  categoryRemoved: Named;
}

export const productsTexts = textTable<ProductsTexts>('French', {
  English: {
    all: 'All',
    categories: 'Categories',
    addProduct: 'Add product',
    delete: 'Delete',
    cancel: 'Cancel',
    deleteConfirm: named('Delete "{}"?'),
    deleteFailed: 'Delete failed',
    deleted: named('"{}" deleted'),
    editProduct: 'Edit Product',
    newProduct: 'New Product',
    image: 'Product image',
    name: 'Product name',
    price: 'Price',
    selectCategory: 'Select category',
    stock: 'Stock',
    on: 'On',
    off: 'Off',
    qty: 'Qty',
    lowAt: 'Low at',
    modifiers: 'Modifiers',
    addGroup: 'Add group',
    noModifiers: 'No modifiers',
    groupName: 'Group name',
    required: 'Req',
    optionName: 'Option name',
    addOption: 'Add option',
    saveFailed: 'Save failed',
    updated: 'Product updated',
    added: 'Product added',
    saving: 'Saving...',
    disconnected: 'Disconnected',
    saveChanges: 'Save changes',
    categoryExists: 'Category already exists',
    categoryAdded: named('Category "{}" added'),
    categoryRemoved: named('Category "{}" removed'),
  },
  French: {
    all: 'Tout',
    categories: 'Categories',
    addProduct: 'Ajouter',
    delete: 'Supprimer',
    cancel: 'Annuler',
    deleteConfirm: named('Supprimer "{}" ?'),
    deleteFailed: 'Suppression echouee',
    deleted: named('"{}" supprime'),
    editProduct: 'Modifier produit',
    newProduct: 'Nouveau produit',
    image: 'Image produit',
    name: 'Nom produit',
    price: 'Prix',
    selectCategory: 'Categorie',
    stock: 'Stock',
    on: 'Oui',
    off: 'Non',
    qty: 'Qte',
    lowAt: 'Alerte',
    modifiers: 'Options',
    addGroup: 'Ajouter groupe',
    noModifiers: 'Aucune option',
    groupName: 'Nom groupe',
    required: 'Oblig',
    optionName: 'Nom option',
    addOption: 'Ajouter option',
    saveFailed: 'Enregistrement echoue',
    updated: 'Produit modifie',
    added: 'Produit ajoute',
    saving: 'Enregistrement...',
    disconnected: 'Deconnecte',
    saveChanges: 'Enregistrer',
    categoryExists: 'Categorie deja existe',
    categoryAdded: named('Categorie "{}" ajoutee'),
    categoryRemoved: named('Categorie "{}" supprimee'),
  },
  Arabic: {
    all: 'الكل',
    categories: 'الفئات',
    addProduct: 'إضافة',
    delete: 'حذف',
    cancel: 'إلغاء',
    deleteConfirm: named('حذف "{}"؟'),
    deleteFailed: 'فشل الحذف',
    deleted: named('تم حذف "{}"'),
    editProduct: 'تعديل المنتج',
    newProduct: 'منتج جديد',
    image: 'صورة المنتج',
    name: 'اسم المنتج',
    price: 'الثمن',
    selectCategory: 'الفئة',
    stock: 'المخزون',
    on: 'نعم',
    off: 'لا',
    qty: 'الكمية',
    lowAt: 'تنبيه',
    modifiers: 'اختيارات',
    addGroup: 'إضافة مجموعة',
    noModifiers: 'لا توجد اختيارات',
    groupName: 'اسم المجموعة',
    required: 'إجباري',
    optionName: 'اسم الاختيار',
    addOption: 'إضافة اختيار',
    saveFailed: 'فشل الحفظ',
    updated: 'تم تعديل المنتج',
    added: 'تمت إضافة المنتج',
    saving: 'جاري الحفظ...',
    disconnected: 'غير متصل',
    saveChanges: 'حفظ',
    categoryExists: 'الفئة موجودة',
    categoryAdded: named('تمت إضافة "{}"'),
    categoryRemoved: named('تم حذف "{}"'),
  },
  Tamazight: {
    all: 'Akkw',
    categories: 'Categories',
    addProduct: 'Rnu produit',
    delete: 'Kkes',
    cancel: 'Uɣal',
    deleteConfirm: named('Ad tekkseḍ "{}"?'),
    deleteFailed: 'Ur izmir ad ikkes',
    deleted: named('"{}" ikkes'),
    editProduct: 'Beddel produit',
    newProduct: 'Produit amaynu',
    image: 'Photo produit',
    name: 'Ssm produit',
    price: 'Prix',
    selectCategory: 'Categorie',
    stock: 'Stock',
    on: 'Yah',
    off: 'Uhu',
    qty: 'Qte',
    lowAt: 'Alerte',
    modifiers: 'Options',
    addGroup: 'Rnu groupe',
    noModifiers: 'Ur illi options',
    groupName: 'Ssm groupe',
    required: 'Oblig',
    optionName: 'Ssm option',
    addOption: 'Rnu option',
    saveFailed: 'Ur ittusjjel',
    updated: 'Produit ibeddel',
    added: 'Produit itturna',
    saving: 'Ar ittsjjel...',
    disconnected: 'Ur ittwassel',
    saveChanges: 'Ssejjel',
    categoryExists: 'Categorie tella',
    categoryAdded: named('Categorie "{}" tturna'),
    categoryRemoved: named('Categorie "{}" tekkes'),
  },
});
